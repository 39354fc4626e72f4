// Symbol export for the library: built with hidden visibility, so only what is
// marked here (the declarations of the public headers) is part of its ABI.
#pragma once

#if defined(__GNUC__)
#define OCELO_API __attribute__((visibility("default")))
#else
#define OCELO_API
#endif
