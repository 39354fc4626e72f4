#include "ocelo/memory.h"
bool zkLeCabecalho(const std::string&, CABECALHO&) { return false; }
uint64_t zkMemoriaLe(const CABECALHO&, char) { return 0; }
