/*
 * The kernel driver's reply reassembly behind plain functions, so that a C++
 * fuzz target drives it as compiled by a C compiler, the way the kernel
 * compiles it, without seeing its header. Each call is the driver's call of
 * the same name on one struct usbi2c_reply.
 */
#ifndef USBI2C_FUZZ_DRIVER_REPLY_H
#define USBI2C_FUZZ_DRIVER_REPLY_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct usbi2c_reply;

/* A reassembly state after usbi2c_reply_init; free it with driver_reply_free. */
struct usbi2c_reply *driver_reply_new(void);
void driver_reply_free(struct usbi2c_reply *r);

void driver_reply_begin(struct usbi2c_reply *r, uint8_t *buf, size_t capacity);
bool driver_reply_input(struct usbi2c_reply *r, const uint8_t *data, size_t size);
void driver_reply_abort(struct usbi2c_reply *r);
int driver_reply_end(struct usbi2c_reply *r);

#ifdef __cplusplus
}
#endif

#endif /* USBI2C_FUZZ_DRIVER_REPLY_H */
