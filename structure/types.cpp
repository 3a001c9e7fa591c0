#include "structure/types.h"

#include <iostream>
#include <utility>

namespace qav::structure {
namespace {

// The process's message box, as the window framework offers one; front ends replace it.
TMessageBoxHandler& messageBoxHandler() {
    static TMessageBoxHandler handler = [](const std::string& text) { std::cerr << text << '\n'; };
    return handler;
}

} // namespace

void SetMessageBoxHandler(TMessageBoxHandler handler) {
    messageBoxHandler() = std::move(handler);
}

void ShowMessageBox(const std::string& text) {
    if (messageBoxHandler()) messageBoxHandler()(text);
}

} // namespace qav::structure
