#pragma once
// The desktop's interface font, named to the pages. Their text face falls back to system-ui,
// which the engine looks up again for every new text style: about 20 ms of a window's first
// layout on a slow machine. The page names the same family itself when the shell passes it on.
#include <string>
#include <string_view>

namespace quillo::platform {

// The family of a GTK font setting such as "Cantarell 11": the name without a trailing size;
// "Sans" when the setting is empty, as the engine falls back to.
std::string ui_font_family(std::string_view gtk_font_name);

// The query parameter that passes a family to a page ("f=DejaVu%20Sans"), or "" for a family
// with characters beyond letters, digits, spaces, '.', '_' and '-' (the page then keeps
// system-ui).
std::string ui_font_query(std::string_view family);

}  // namespace quillo::platform
