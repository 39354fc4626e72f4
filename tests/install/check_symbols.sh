#!/usr/bin/env bash
# The shared libraries export the declarations of their public headers and
# nothing of their internals: every defined dynamic symbol must belong to the
# public API. The ocelo library reaches the image library only through that
# library's exports: it holds no code of the image library's own.
set -euo pipefail

ocelo_lib=$1
vimbra_lib=$2

# Symbols that the linker defines in every shared object.
linker_symbols='^(_edata|_end|__bss_start|_init|_fini)$'

check() {
  local lib=$1 allowed=$2
  local names bad
  names=$(nm -D --defined-only "$lib" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' | c++filt)
  bad=$(printf '%s\n' "$names" | grep -Ev "$linker_symbols" | grep -Ev "$allowed" || true)
  if [ -n "$bad" ]; then
    echo "$lib exports symbols outside its API:"
    printf '%s\n' "$bad"
    return 1
  fi
  if printf '%s\n' "$names" | grep -Eq 'ocelo::|Owned|copyToIpl|copyFromIpl'; then
    echo "$lib exports internal helpers"
    return 1
  fi
  echo "$lib: $(printf '%s\n' "$names" | grep -Evc "$linker_symbols") API symbols"
}

api_ocelo='^(IMG[A-Z]+2(zk|CvMat|zkGRY|zkCOR)\(|zk2IMG[A-Z]+\(|zk[A-Z][A-Za-z0-9]*\(|zkGRY::|zkCOR::|WEBCAM::|MODELO_NCC::|LK::|(pyrdown|piramide|p2i|mediana)\(|__zkIMG::|__zkimg$|zkNumJanela$)'
api_vimbra='^(IMG[A-Z]+::|Erro::|(typeinfo|typeinfo name|vtable) for Erro$|erro\(|setErroHandler\(|epsilon$|infinito$|integral(2)?(_64|64|Row64)?\(|copia\(|versor\(|operator~\(|le\(|leValores\(|imp\(|sufixo\(|TipoImg\(|vimbra::(checkSize|reportBadPlane|replaceFileWhole)\()'

check "$ocelo_lib" "$api_ocelo"
# Every symbol, local ones too: code of the image library's internals
# compiled into the ocelo library as well would be local to it and invisible
# to the check above. (Instances of the public headers' templates are
# expected.)
copied=$(nm --defined-only "$ocelo_lib" | c++filt | grep ' vimbra::io::' || true)
if [ -n "$copied" ]; then
  echo "$ocelo_lib holds the image library's internal code:"
  printf '%s\n' "$copied"
  exit 1
fi
check "$vimbra_lib" "$api_vimbra"
