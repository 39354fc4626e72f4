// ocelo: the image-library classes joined to OpenCV's C interface.
#pragma once

#include "vimbra/vimbra.h"

#include "ocelo/image_conversions.h"
#include "ocelo/matrix_conversions.h"
#include "ocelo/owned_images.h"
#include "ocelo/freq.h"
#include "ocelo/match.h"
#include "ocelo/prepared.h"
#include "ocelo/io.h"
#include "ocelo/features.h"
#include "ocelo/track.h"
#include "ocelo/mat.h"
#include "ocelo/memory.h"
#include "ocelo/peaks.h"
#include "ocelo/error_sentences.h"
