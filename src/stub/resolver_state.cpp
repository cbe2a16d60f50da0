// The resolver's per-thread state pointer. The static C library's thread
// start-up points each new thread's pointer at the thread's own resolver
// state, and the object of the C library that defines the pointer holds
// the resolver's set-up too: res_init, the readers of resolv.conf and
// host.conf, the network interface list, and with them the wide-character
// printf of their warnings and the case-folding string variants, about
// 96 KB of the static stub. The program resolves no host name, so only the
// thread start-up ever touches the pointer; defined here, the link takes
// none of the rest. Should a part of the C library that does resolve be
// linked one day, it brings the C library's own definition with it and
// the link fails on the two definitions: it never runs with this one.
#include <cstdlib>

#if defined(__GLIBC__) && defined(SFX_STATIC_STUB)
extern "C" {
__thread void* __libc_resp;
}
#endif
