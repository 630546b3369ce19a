/* A slow disk for the benchmarks: preloaded, every fsync and fdatasync
 * waits QBX_SLOW_SYNC_MS (default 10) milliseconds before it syncs, as a
 * disk whose cache flush is slow does.
 *   cc -shared -fPIC -O2 -o /tmp/slowsync.so bench/slowsync.c -ldl
 *   LD_PRELOAD=/tmp/slowsync.so qbxsnapshotbench unchanged <folder> 7 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

static void wait_a_flush(void)
{
    const char* ms = getenv("QBX_SLOW_SYNC_MS");
    const long n = ms ? atol(ms) : 10;
    struct timespec t = {n / 1000, (n % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    wait_a_flush();
    return real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    wait_a_flush();
    return real(fd);
}
