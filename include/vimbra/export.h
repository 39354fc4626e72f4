// Symbol export for the image library: the shared object is built with hidden
// visibility, so only what is marked here is part of its ABI.
#pragma once

#if defined(__GNUC__)
#define VIMBRA_API __attribute__((visibility("default")))
#else
#define VIMBRA_API
#endif
