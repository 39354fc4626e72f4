// The library's state: the window counter and one empty global object.
#include "ocelo/io.h"
#include "ocelo/owned_images.h"

__zkIMG::__zkIMG() = default;
__zkIMG::~__zkIMG() = default;

__zkIMG __zkimg;

int zkNumJanela = 0;
