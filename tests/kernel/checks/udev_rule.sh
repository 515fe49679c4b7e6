# The installed udev rule holds for the bridge's hidraw node, and for no other
# hidraw node: its match keys are checked against the node and its parents in
# sysfs as udev checks them (the node's own keys on the node; the parent keys
# all on one device of the node's chain, the node included).
set -eu
# Words are split on commas and blanks below; the rule's patterns must not be
# expanded as file names.
set -f
rules=/usr/lib/udev/rules.d/70-usbi2c.rules
[ -f "$rules" ] || { echo "udev_rule: $rules is missing"; exit 1; }
rule=$(grep -v '^[[:space:]]*#' "$rules" | grep .)
[ "$(echo "$rule" | wc -l)" -eq 1 ] || { echo "udev_rule: expected one rule in $rules"; exit 1; }

# The value of one key, its quotes removed.
value() { echo "$1" | sed 's/^[^"]*"//; s/"$//'; }
matches() { case "$1" in $2) return 0 ;; *) return 1 ;; esac; }

# Does the rule match the hidraw node $1 (a name such as hidraw0)?
rule_matches() {
  node=/sys/class/hidraw/$1
  dev=$(readlink -f "$node")
  parent_keys=""
  for key in $(echo "$rule" | tr -d ' ' | tr ',' ' '); do
    case "$key" in
      KERNEL==*) matches "$1" "$(value "$key")" || return 1 ;;
      SUBSYSTEM==*) matches hidraw "$(value "$key")" || return 1 ;;
      KERNELS==* | SUBSYSTEMS==* | DRIVERS==* | ATTRS{*}==*) parent_keys="$parent_keys $key" ;;
      *==* | *!=*) echo "udev_rule: this check does not know the key $key"; exit 1 ;;
      *) ;;  # an assignment such as TAG+="uaccess"
    esac
  done
  [ -n "$parent_keys" ] || return 0
  while [ "$dev" != /sys/devices ] && [ "$dev" != / ]; do
    if [ -f "$dev/uevent" ]; then
      all=1
      for key in $parent_keys; do
        want=$(value "$key")
        case "$key" in
          KERNELS==*) have=$(basename "$dev") ;;
          SUBSYSTEMS==*) have=$(basename "$(readlink -f "$dev/subsystem" 2>/dev/null)") ;;
          DRIVERS==*) have=$(basename "$(readlink -f "$dev/driver" 2>/dev/null)") ;;
          ATTRS*)
            attr=$(echo "$key" | sed 's/^ATTRS{\([^}]*\)}.*/\1/')
            if [ -f "$dev/$attr" ]; then have=$(cat "$dev/$attr"); else all=0; break; fi ;;
        esac
        matches "$have" "$want" || { all=0; break; }
      done
      [ "$all" -eq 1 ] && { echo "udev_rule: $1 matches at $dev"; return 0; }
    fi
    dev=$(dirname "$dev")
  done
  return 1
}

bridge=$(basename "$USBI2C_HIDRAW")
rule_matches "$bridge" || { echo "udev_rule: the rule does not match the bridge's node $bridge"; exit 1; }
others=0
for name in $(ls /sys/class/hidraw); do
  [ "$name" = "$bridge" ] && continue
  others=$((others + 1))
  if rule_matches "$name"; then echo "udev_rule: the rule also matches $name"; exit 1; fi
done
[ "$others" -gt 0 ] || { echo "udev_rule: no other hidraw node to tell apart"; exit 1; }
