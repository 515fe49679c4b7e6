/* SPDX-License-Identifier: (GPL-2.0 OR MIT) */
/*
 * The bridge's command set as the I2C adapter uses it: request layouts, reply
 * capacities, what each reply means in the kernel's error codes, and the bus
 * clock's conversion between hertz and SclTimebase ticks. Replies echo the
 * code in byte 0; 16-bit fields are little-endian:
 *   CmdWrite   [1, status, n, n, acknowledged, acknowledged]
 *   CmdRead    [2, status, count, count, m, m, m data bytes]
 *   CmdSetSCL  [3, status, period 1, period 1, period 2, period 2]
 *   CmdGetSCL  [4, status, period 1, period 1, period 2, period 2]
 *   CmdChkSlv  [7, status, 1 acknowledged / other not]
 * Status 1 means the address was not acknowledged, 2 a data byte was not.
 *
 * Plain C with no kernel calls, like usbi2c_frame.h.
 */
#ifndef USBI2C_COMMAND_H
#define USBI2C_COMMAND_H

#include "usbi2c_frame.h"

enum {
	CmdWrite = 1,
	CmdRead = 2,
	CmdSetSCL = 3,
	CmdGetSCL = 4,
	CmdChkSlv = 7,

	MaxDataCount = 2047,
	RequestHeader = 4,	/* code, address byte, 16-bit count */
	ReplyHeader = 6,	/* write and read replies */
	WriteReplyCapacity = 6,
	ClockReplyCapacity = 6,
	CheckReplyCapacity = 3,
	ReadReplyCapacityMax = MaxDataCount + ReplyHeader,
	StatusAddressNotAcknowledged = 1,

	/* Half-periods of 30 to 60000 ticks: 500 Hz to 1008403 Hz typed. */
	MinHalfPeriod = 30,
	MaxHalfPeriod = 60000,
};

#define SclTimebase 60000000u	/* ticks per second */

static inline uint16_t usbi2c_u16(const uint8_t *m, size_t at)
{
	return (uint16_t)(m[at] | m[at + 1] << 8);
}

static inline void usbi2c_put_u16(uint8_t *m, size_t at, size_t value)
{
	m[at] = (uint8_t)(value & 0xFF);
	m[at + 1] = (uint8_t)((value >> 8) & 0xFF);
}

/* The 8-bit address byte of a 7-bit address: bit 0 (R/W) always clear. */
static inline uint8_t usbi2c_address_byte(uint16_t addr)
{
	return (uint8_t)((addr & 0x7F) << 1);
}

/* Requests; each returns its length. buf holds RequestHeader + n bytes. */
static inline size_t usbi2c_write_request(uint8_t *buf, uint16_t addr,
					  const uint8_t *data, size_t n)
{
	buf[0] = CmdWrite;
	buf[1] = usbi2c_address_byte(addr);
	usbi2c_put_u16(buf, 2, n);
	memcpy(buf + RequestHeader, data, n);
	return RequestHeader + n;
}

static inline size_t usbi2c_read_request(uint8_t *buf, uint16_t addr,
					 size_t n)
{
	buf[0] = CmdRead;
	buf[1] = usbi2c_address_byte(addr);
	usbi2c_put_u16(buf, 2, n);
	return RequestHeader;
}

static inline size_t usbi2c_check_request(uint8_t *buf, uint16_t addr)
{
	buf[0] = CmdChkSlv;
	buf[1] = usbi2c_address_byte(addr);
	return 2;
}

static inline size_t usbi2c_set_clock_request(uint8_t *buf, uint16_t half)
{
	buf[0] = CmdSetSCL;
	buf[1] = 0;
	usbi2c_put_u16(buf, 2, half);
	usbi2c_put_u16(buf, 4, half);
	return 6;
}

/*
 * What a reply of length len says, as the I2C core wants it: 0, -ENXIO for an
 * address that was not acknowledged, -EIO for a data byte that was not (or a
 * read that came back short), -EPROTO for a reply that is not the answer to
 * the request or lacks the fields read.
 */
static inline int usbi2c_write_outcome(const uint8_t *reply, size_t len,
				       size_t n)
{
	size_t acknowledged;

	if (len < WriteReplyCapacity || reply[0] != CmdWrite)
		return -EPROTO;
	acknowledged = usbi2c_u16(reply, 4);
	if (acknowledged == n)
		return 0;
	if (acknowledged > n)
		return -EPROTO;
	return reply[1] == StatusAddressNotAcknowledged ? -ENXIO : -EIO;
}

/* On 0 the n data bytes are at reply + ReplyHeader. */
static inline int usbi2c_read_outcome(const uint8_t *reply, size_t len,
				      size_t n)
{
	size_t m;

	if (len < ReplyHeader || reply[0] != CmdRead)
		return -EPROTO;
	m = usbi2c_u16(reply, 4);
	if (m > n || len < ReplyHeader + m)
		return -EPROTO;
	if (m == 0)
		return -ENXIO;
	return m == n ? 0 : -EIO;
}

static inline int usbi2c_check_outcome(const uint8_t *reply, size_t len)
{
	if (len < CheckReplyCapacity || reply[0] != CmdChkSlv)
		return -EPROTO;
	return reply[2] == 1 ? 0 : -ENXIO;
}

/* SclTimebase / divisor rounded to the nearest integer, halves to even. */
static inline uint32_t usbi2c_timebase_quotient(uint32_t divisor)
{
	uint32_t quotient = SclTimebase / divisor;
	uint64_t twice_remainder = 2ull * (SclTimebase % divisor);

	if (twice_remainder > divisor ||
	    (twice_remainder == divisor && quotient % 2 != 0))
		quotient++;
	return quotient;
}

/*
 * The half-period for a frequency: the rounded period with its odd tick
 * dropped. -ERANGE outside the clock's range, -EINVAL for 0 Hz.
 */
static inline int usbi2c_half_period(uint32_t hz, uint16_t *half)
{
	uint32_t h;

	if (hz == 0)
		return -EINVAL;
	h = usbi2c_timebase_quotient(hz) >> 1;
	if (h < MinHalfPeriod || h > MaxHalfPeriod)
		return -ERANGE;
	*half = (uint16_t)h;
	return 0;
}

/* The frequency a CmdGetSCL or CmdSetSCL reply reports, in *hz. */
static inline int usbi2c_clock_outcome(const uint8_t *reply, size_t len,
				       uint8_t code, uint32_t *hz)
{
	uint32_t ticks;

	if (len < ClockReplyCapacity || reply[0] != code)
		return -EPROTO;
	ticks = (uint32_t)usbi2c_u16(reply, 2) + usbi2c_u16(reply, 4);
	if (ticks == 0)
		return -EPROTO;
	*hz = usbi2c_timebase_quotient(ticks);
	return 0;
}

#endif /* USBI2C_COMMAND_H */
