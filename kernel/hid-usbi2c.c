// SPDX-License-Identifier: (GPL-2.0 OR MIT)
/*
 * The usbi2c USB-to-I2C bridge (HID 19D1:000A) as an I2C adapter, so that
 * /dev/i2c-N, i2c-tools and the kernel's chip drivers reach its bus. The
 * hidraw node stays, for the bridge's own programs.
 *
 * Every bus operation is one request of the bridge's command set and one
 * reply (usbi2c_command.h) in 65-byte reports (usbi2c_frame.h). The bridge
 * ends every exchange with a stop, so a register read is a write, a stop,
 * then a read: declared to the I2C core as I2C_AQ_NO_REP_START with
 * write-then-read pairs as the only two-message transfers.
 */
#include <linux/completion.h>
#include <linux/hid.h>
#include <linux/hidraw.h>
#include <linux/i2c.h>
#include <linux/jiffies.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/sysfs.h>

#include "usbi2c_command.h"

#define USBI2C_VENDOR_ID 0x19D1
#define USBI2C_PRODUCT_ID 0x000A

struct usbi2c {
	struct hid_device *hdev;
	struct i2c_adapter adap;
	struct mutex exchange_lock;	/* one exchange at a time */
	spinlock_t input_lock;		/* reply and gone, against raw_event */
	struct usbi2c_reply reply;
	struct completion reply_done;
	bool gone;			/* removed: no exchange starts or waits */
	u8 *report;			/* one output report */
	u8 *request;
	u8 *reply_buf;
};

/*
 * Sends the request_len bytes in dev->request and waits for the reply in
 * dev->reply_buf, the whole exchange within its bound. Returns the reply
 * length or an error.
 */
static int usbi2c_exchange(struct usbi2c *dev, size_t request_len,
			   size_t capacity)
{
	unsigned long deadline, flags;
	size_t sent = 0;
	long left;
	bool gone;
	int ret = 0, result = 0;

	lockdep_assert_held(&dev->exchange_lock);
	deadline = jiffies +
		msecs_to_jiffies(usbi2c_exchange_bound_ms(request_len, capacity));

	/* Taking input starts before sending: a reply can come at once. */
	spin_lock_irqsave(&dev->input_lock, flags);
	if (dev->gone) {
		spin_unlock_irqrestore(&dev->input_lock, flags);
		return -ENODEV;
	}
	reinit_completion(&dev->reply_done);
	usbi2c_reply_begin(&dev->reply, dev->reply_buf, capacity);
	spin_unlock_irqrestore(&dev->input_lock, flags);

	do {
		sent = usbi2c_frame_report(dev->report, dev->request,
					   request_len, sent);
		ret = hid_hw_output_report(dev->hdev, dev->report, ReportSize);
	} while (ret >= 0 && sent < request_len);

	if (ret >= 0) {
		ret = 0;
		left = (long)(deadline - jiffies);
		if (left > 0)
			left = wait_for_completion_killable_timeout(
				&dev->reply_done, left);
		if (left < 0)
			ret = -EINTR;
	}

	spin_lock_irqsave(&dev->input_lock, flags);
	if (ret < 0 && ret != -EINTR)
		usbi2c_reply_abort(&dev->reply);
	else
		result = usbi2c_reply_end(&dev->reply);
	gone = dev->gone;
	spin_unlock_irqrestore(&dev->input_lock, flags);

	if (gone)
		return -ENODEV;
	return ret < 0 ? ret : result;
}

/* One I2C message as one exchange; a zero-length one is an address probe. */
static int usbi2c_message(struct usbi2c *dev, const struct i2c_msg *msg)
{
	size_t n;
	int len, ret;

	if (msg->len == 0) {
		n = usbi2c_check_request(dev->request, msg->addr);
		len = usbi2c_exchange(dev, n, CheckReplyCapacity);
		return len < 0 ? len : usbi2c_check_outcome(dev->reply_buf, len);
	}
	if (msg->flags & I2C_M_RD) {
		n = usbi2c_read_request(dev->request, msg->addr, msg->len);
		len = usbi2c_exchange(dev, n, ReplyHeader + msg->len);
		if (len < 0)
			return len;
		ret = usbi2c_read_outcome(dev->reply_buf, len, msg->len);
		if (!ret)
			memcpy(msg->buf, dev->reply_buf + ReplyHeader, msg->len);
		return ret;
	}
	n = usbi2c_write_request(dev->request, msg->addr, msg->buf, msg->len);
	len = usbi2c_exchange(dev, n, WriteReplyCapacity);
	return len < 0 ? len : usbi2c_write_outcome(dev->reply_buf, len, msg->len);
}

static int usbi2c_xfer(struct i2c_adapter *adap, struct i2c_msg *msgs, int num)
{
	struct usbi2c *dev = i2c_get_adapdata(adap);
	int i, ret = 0;

	/* Ten-bit addresses, block reads and protocol mangling: not on this bus. */
	for (i = 0; i < num; i++)
		if (msgs[i].flags & ~(I2C_M_RD | I2C_M_STOP | I2C_M_DMA_SAFE) ||
		    msgs[i].len > MaxDataCount)
			return -EOPNOTSUPP;

	mutex_lock(&dev->exchange_lock);
	for (i = 0; i < num && !ret; i++)
		ret = usbi2c_message(dev, &msgs[i]);
	mutex_unlock(&dev->exchange_lock);
	return ret ? ret : num;
}

/*
 * What works in the stop-between form: the SMBus reads are a command write
 * and a read. Process calls and PEC need the repeated start, block reads a
 * count the bridge cannot read first.
 */
static u32 usbi2c_functionality(struct i2c_adapter *adap)
{
	return I2C_FUNC_I2C | I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE |
	       I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA |
	       I2C_FUNC_SMBUS_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_BLOCK_DATA;
}

static const struct i2c_algorithm usbi2c_algorithm = {
	.master_xfer = usbi2c_xfer,
	.functionality = usbi2c_functionality,
};

static const struct i2c_adapter_quirks usbi2c_quirks = {
	.flags = I2C_AQ_COMB_WRITE_THEN_READ | I2C_AQ_NO_REP_START,
	.max_write_len = MaxDataCount,
	.max_read_len = MaxDataCount,
	.max_comb_1st_msg_len = MaxDataCount,
	.max_comb_2nd_msg_len = MaxDataCount,
};

/* The bus clock in hertz: read from the bridge, or set on it. */
static int usbi2c_clock(struct usbi2c *dev, size_t request_len, u8 code,
			u32 *hz)
{
	int len;

	len = usbi2c_exchange(dev, request_len, ClockReplyCapacity);
	return len < 0 ? len :
		usbi2c_clock_outcome(dev->reply_buf, len, code, hz);
}

static ssize_t scl_hz_show(struct device *d, struct device_attribute *attr,
			   char *buf)
{
	struct usbi2c *dev = i2c_get_adapdata(to_i2c_adapter(d));
	u32 hz = 0;
	int ret;

	mutex_lock(&dev->exchange_lock);
	dev->request[0] = CmdGetSCL;
	ret = usbi2c_clock(dev, 1, CmdGetSCL, &hz);
	mutex_unlock(&dev->exchange_lock);
	return ret < 0 ? ret : sysfs_emit(buf, "%u\n", hz);
}

static ssize_t scl_hz_store(struct device *d, struct device_attribute *attr,
			    const char *buf, size_t count)
{
	struct usbi2c *dev = i2c_get_adapdata(to_i2c_adapter(d));
	u16 half;
	u32 hz;
	int ret;

	ret = kstrtou32(buf, 0, &hz);
	if (ret)
		return ret;
	ret = usbi2c_half_period(hz, &half);
	if (ret)
		return ret;
	mutex_lock(&dev->exchange_lock);
	ret = usbi2c_clock(dev, usbi2c_set_clock_request(dev->request, half),
			   CmdSetSCL, &hz);
	mutex_unlock(&dev->exchange_lock);
	return ret < 0 ? ret : count;
}

static DEVICE_ATTR_RW(scl_hz);

static struct attribute *usbi2c_attrs[] = {
	&dev_attr_scl_hz.attr,
	NULL,
};
ATTRIBUTE_GROUPS(usbi2c);

static int usbi2c_raw_event(struct hid_device *hdev, struct hid_report *report,
			    u8 *data, int size)
{
	struct usbi2c *dev = hid_get_drvdata(hdev);
	unsigned long flags;

	if (report->type != HID_INPUT_REPORT || size <= 0)
		return 0;
	spin_lock_irqsave(&dev->input_lock, flags);
	if (usbi2c_reply_input(&dev->reply, data, size))
		complete(&dev->reply_done);
	spin_unlock_irqrestore(&dev->input_lock, flags);
	/* hidraw gets every report as well. */
	return 0;
}

static int usbi2c_probe(struct hid_device *hdev, const struct hid_device_id *id)
{
	struct hidraw *hidraw;
	struct usbi2c *dev;
	int ret;

	dev = devm_kzalloc(&hdev->dev, sizeof(*dev), GFP_KERNEL);
	if (!dev)
		return -ENOMEM;
	/* Output reports go to the device as they are: kmalloc'd, DMA-able. */
	dev->report = devm_kzalloc(&hdev->dev, ReportSize, GFP_KERNEL);
	dev->request = devm_kzalloc(&hdev->dev, RequestHeader + MaxDataCount,
				    GFP_KERNEL);
	dev->reply_buf = devm_kzalloc(&hdev->dev, ReadReplyCapacityMax,
				      GFP_KERNEL);
	if (!dev->report || !dev->request || !dev->reply_buf)
		return -ENOMEM;
	dev->hdev = hdev;
	mutex_init(&dev->exchange_lock);
	spin_lock_init(&dev->input_lock);
	init_completion(&dev->reply_done);
	usbi2c_reply_init(&dev->reply);
	hid_set_drvdata(hdev, dev);

	ret = hid_parse(hdev);
	if (ret)
		return ret;
	ret = hid_hw_start(hdev, HID_CONNECT_HIDRAW);
	if (ret)
		return ret;
	/* Input reports flow whether or not hidraw has a reader. */
	ret = hid_hw_open(hdev);
	if (ret)
		goto err_stop;

	dev->adap.owner = THIS_MODULE;
	dev->adap.algo = &usbi2c_algorithm;
	dev->adap.quirks = &usbi2c_quirks;
	dev->adap.dev.parent = &hdev->dev;
	dev->adap.dev.groups = usbi2c_groups;
	hidraw = hdev->hidraw;
	if (hidraw)
		snprintf(dev->adap.name, sizeof(dev->adap.name),
			 "usbi2c bridge on hidraw%d", hidraw->minor);
	else
		strscpy(dev->adap.name, "usbi2c bridge", sizeof(dev->adap.name));
	i2c_set_adapdata(&dev->adap, dev);

	/* Clients bound while the adapter is added may talk to the bus. */
	hid_device_io_start(hdev);
	ret = i2c_add_adapter(&dev->adap);
	if (ret)
		goto err_close;
	hid_info(hdev, "%s\n", dev->adap.name);
	return 0;

err_close:
	hid_device_io_stop(hdev);
	hid_hw_close(hdev);
err_stop:
	hid_hw_stop(hdev);
	return ret;
}

static void usbi2c_remove(struct hid_device *hdev)
{
	struct usbi2c *dev = hid_get_drvdata(hdev);
	unsigned long flags;

	/*
	 * An exchange that waits ends now with -ENODEV and none starts, so the
	 * clients' own removal below does not wait for a bridge that has gone.
	 */
	spin_lock_irqsave(&dev->input_lock, flags);
	dev->gone = true;
	complete(&dev->reply_done);
	spin_unlock_irqrestore(&dev->input_lock, flags);

	/* Waits until /dev/i2c-N is closed and every client is unbound. */
	i2c_del_adapter(&dev->adap);
	hid_hw_close(hdev);
	hid_hw_stop(hdev);
}

static const struct hid_device_id usbi2c_devices[] = {
	{ HID_USB_DEVICE(USBI2C_VENDOR_ID, USBI2C_PRODUCT_ID) },
	{ }
};
MODULE_DEVICE_TABLE(hid, usbi2c_devices);

static struct hid_driver usbi2c_driver = {
	.name = "usbi2c",
	.id_table = usbi2c_devices,
	.probe = usbi2c_probe,
	.remove = usbi2c_remove,
	.raw_event = usbi2c_raw_event,
};
module_hid_driver(usbi2c_driver);

MODULE_DESCRIPTION("usbi2c USB-to-I2C bridge (HID 19D1:000A) as an I2C adapter");
MODULE_LICENSE("Dual MIT/GPL");
