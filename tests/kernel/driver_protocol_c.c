/* The driver's framing and command set build as plain C11 outside the
 * kernel, as a fuzzer or another user-space tool builds them. */
#include "usbi2c_command.h"
