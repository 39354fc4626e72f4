// Whether the window toolkit can reach a display, asked before any window
// call: the toolkit ends the process when it cannot.
#pragma once

namespace ocelo {

/// The report of a window operation that finds no display.
inline constexpr const char* kNoDisplay = "Erro zkMostra: nenhuma tela disponivel para abrir janelas";

/// True when HighGUI's toolkit can open its windows: with Qt's X11 platform
/// (its default) when the X server that DISPLAY names accepts a connection,
/// with its Wayland platform when the compositor's socket accepts one, and
/// with a platform that needs no display server (offscreen, for one) always.
/// A positive answer is kept, as the toolkit then holds its connection.
bool displayReachable();

}  // namespace ocelo
