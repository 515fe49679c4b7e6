/* SPDX-License-Identifier: (GPL-2.0 OR MIT) */
/*
 * The bridge's report framing: a message goes out in 65-byte reports
 *   0 ReportId (0)   1 LastFlag   2 ChunkLength (0..60)
 *   3-4 ChunkOffset (little-endian)   5.. payload, zero-filled
 * and a reply comes back in input reports with the same header. The HID core
 * hands input reports over without the report ID byte, so the reassembly
 * reads byte n of the 65-byte form at n - 1.
 *
 * Plain C with no kernel calls, so that the same code runs in user space
 * (host tests, fuzzing): build with any C or C++ compiler, -I kernel.
 */
#ifndef USBI2C_FRAME_H
#define USBI2C_FRAME_H

#ifdef __KERNEL__
#include <linux/errno.h>
#include <linux/string.h>
#include <linux/types.h>
#else
#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#endif

enum {
	ReportSize = 65,
	ReportIdAt = 0,
	LastFlagAt = 1,
	ChunkLengthAt = 2,
	ChunkOffsetAt = 3,
	PayloadAt = 5,
	ChunkPayload = 60,
};

/*
 * Fills report with the chunk of msg (len bytes) that starts at sent and
 * returns the count sent after it. An empty message is one report with
 * LastFlag 1 and ChunkLength 0. Messages stay below 65536 bytes.
 */
static inline size_t usbi2c_frame_report(uint8_t report[ReportSize],
					 const uint8_t *msg, size_t len,
					 size_t sent)
{
	size_t chunk = len - sent > ChunkPayload ? (size_t)ChunkPayload : len - sent;

	memset(report, 0, ReportSize);
	report[ReportIdAt] = 0;
	report[LastFlagAt] = sent + chunk == len ? 1 : 0;
	report[ChunkLengthAt] = (uint8_t)chunk;
	report[ChunkOffsetAt] = (uint8_t)(sent & 0xFF);
	report[ChunkOffsetAt + 1] = (uint8_t)((sent >> 8) & 0xFF);
	if (chunk)
		memcpy(report + PayloadAt, msg + sent, chunk);
	return sent + chunk;
}

/*
 * How long one exchange may take from its first report out to its reply's
 * last report in: the slowest legitimate exchange at 500 Hz (9 clocks a
 * byte) with room to spare, as the user-space side allows.
 */
static inline uint32_t usbi2c_exchange_bound_ms(size_t request_len,
						size_t reply_capacity)
{
	return 2000 + 18 * (uint32_t)(request_len + reply_capacity);
}

/*
 * The reply of the one exchange that waits, put together from input reports
 * under the same rules and limits as the user-space side: only LastFlag 1
 * ends a reply; the reply length is the sum of the chunk lengths; a chunk
 * longer than 60, beyond the reply counted so far, beyond the bytes the
 * report holds, or a reply beyond its buffer fails the exchange (-EPROTO).
 *
 * Replies carry no sequence number, but the bridge answers one request after
 * the other. So input that no exchange waits for is dropped up to the end of
 * the message it belongs to, and an exchange that gives up before its reply
 * ended leaves that reply owed: the next input up to a LastFlag 1 is dropped
 * as stale. An exchange that dropped such a stale end and then got nothing
 * of its own owes nothing when it gives up: the bridge lost a reply, and the
 * one dropped was most likely its own.
 *
 * The caller serialises every call (a spinlock in the driver).
 */
struct usbi2c_reply {
	uint8_t *buf;		/* the waiting exchange's buffer */
	size_t capacity;
	size_t length;
	int result;		/* 0 while taking, 1 done, or -EPROTO */
	bool waiting;		/* an exchange takes input */
	bool skip;		/* drop input up to the next LastFlag 1 */
	bool skipped;		/* this exchange dropped a stale end */
	bool received;		/* this exchange took a report of its own */
};

static inline void usbi2c_reply_init(struct usbi2c_reply *r)
{
	memset(r, 0, sizeof(*r));
}

static inline void usbi2c_reply_begin(struct usbi2c_reply *r, uint8_t *buf,
				      size_t capacity)
{
	r->buf = buf;
	r->capacity = capacity;
	r->length = 0;
	r->result = 0;
	r->waiting = true;
	r->skipped = false;
	r->received = false;
}

/* Byte n of the 65-byte form; bytes the report does not hold read as zero. */
static inline uint8_t usbi2c_in_byte(const uint8_t *data, size_t size,
				     size_t n)
{
	return n >= 1 && n - 1 < size ? data[n - 1] : 0;
}

/*
 * Takes one input report (without its report ID byte). True when it ended
 * the waiting exchange, complete or broken: then wake the waiter.
 */
static inline bool usbi2c_reply_input(struct usbi2c_reply *r,
				      const uint8_t *data, size_t size)
{
	bool last = usbi2c_in_byte(data, size, LastFlagAt) == 1;
	size_t chunk, offset, length;

	if (r->skip) {
		if (last) {
			r->skip = false;
			if (r->waiting)
				r->skipped = true;
		}
		return false;
	}
	if (!r->waiting) {
		if (!last)
			r->skip = true;
		return false;
	}

	r->received = true;
	chunk = usbi2c_in_byte(data, size, ChunkLengthAt);
	offset = usbi2c_in_byte(data, size, ChunkOffsetAt) |
		 (size_t)usbi2c_in_byte(data, size, ChunkOffsetAt + 1) << 8;
	length = r->length + chunk;
	if (chunk > ChunkPayload || (chunk && PayloadAt - 1 + chunk > size) ||
	    offset + chunk > length || length > r->capacity) {
		r->result = -EPROTO;
		r->waiting = false;
		r->skip = !last;
		return true;
	}
	/* Bytes that no chunk covers read as zero. */
	memset(r->buf + r->length, 0, chunk);
	if (chunk)
		memcpy(r->buf + offset, data + PayloadAt - 1, chunk);
	r->length = length;
	if (!last)
		return false;
	r->result = 1;
	r->waiting = false;
	return true;
}

/* The request did not go out whole: no reply comes, none is owed. */
static inline void usbi2c_reply_abort(struct usbi2c_reply *r)
{
	r->waiting = false;
	r->buf = NULL;
}

/*
 * Ends the exchange: the reply length when its reply came whole, -EPROTO for
 * a broken one, -ETIMEDOUT when it gave up waiting (its wait ran out, or the
 * driver woke it for another reason such as the bridge's removal).
 */
static inline int usbi2c_reply_end(struct usbi2c_reply *r)
{
	int result = r->result;

	if (r->waiting) {
		r->waiting = false;
		if (r->received || !r->skipped)
			r->skip = true;
		result = -ETIMEDOUT;
	}
	r->buf = NULL;
	return result == 1 ? (int)r->length : result;
}

#endif /* USBI2C_FRAME_H */
