// How the module, the kernel and the host call each other. The records carry function pointers
// and the exports are known by plain names and ordinals, without the size suffix that a
// callee-pops convention would add to a 32-bit Windows name. So every function that crosses the
// boundary uses the C convention (caller pops the arguments), named explicitly on 32-bit x86,
// where compilers can be told to default to another one (-mrtd, /Gz); x86-64 has one convention.
#pragma once

#if defined(__i386__)
#define FLIC_CALL __attribute__((__cdecl__))
#else
#define FLIC_CALL
#endif

// The module entry is called by the system's loader on 32-bit Windows, which pops nothing for
// its caller: there it is callee-pops like every other module entry. Elsewhere no loader calls
// it and it follows the other exports.
#if defined(_WIN32) && defined(__i386__)
#define FLIC_ENTRY_CALL __attribute__((__stdcall__))
#else
#define FLIC_ENTRY_CALL FLIC_CALL
#endif

// Symbols a shared library offers. On Windows the module's exports come from its
// module-definition file and the kernel's from dllexport; on ELF from default visibility.
#if defined(_WIN32)
#define FLIC_DLL_EXPORT __declspec(dllexport)
#define FLIC_DLL_IMPORT __declspec(dllimport)
#else
#define FLIC_DLL_EXPORT __attribute__((visibility("default")))
#define FLIC_DLL_IMPORT __attribute__((visibility("default")))
#endif
