// The image library: image classes, stacks, matrices, whole-image operations
// and error reporting.
#pragma once

#include "constants.h"
#include "cor.h"
#include "erro.h"
#include "imgbin.h"
#include "images.h"
#include "io.h"
#include "matriz.h"
#include "operations.h"
#include "stack.h"
