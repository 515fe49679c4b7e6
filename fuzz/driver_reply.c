/* The driver's reassembly, compiled as C11; see driver_reply.h. */
#include "driver_reply.h"

#include <stdlib.h>

#include "usbi2c_frame.h"

struct usbi2c_reply *driver_reply_new(void)
{
	struct usbi2c_reply *r = malloc(sizeof(*r));

	/* A failed allocation skips the init and comes back as null, which the caller must test for. */
	if (r)
		usbi2c_reply_init(r);
	return r;
}

void driver_reply_free(struct usbi2c_reply *r)
{
	/* Frees only the state; the reply buffer stays the caller's. */
	free(r);
}

void driver_reply_begin(struct usbi2c_reply *r, uint8_t *buf, size_t capacity)
{
	usbi2c_reply_begin(r, buf, capacity);
}

bool driver_reply_input(struct usbi2c_reply *r, const uint8_t *data, size_t size)
{
	return usbi2c_reply_input(r, data, size);
}

void driver_reply_abort(struct usbi2c_reply *r)
{
	usbi2c_reply_abort(r);
}

int driver_reply_end(struct usbi2c_reply *r)
{
	/* Length of a whole reply, else -EPROTO when broken or -ETIMEDOUT when unfinished. */
	return usbi2c_reply_end(r);
}
