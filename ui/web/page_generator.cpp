// Writes the web page's files drawn from the window's description: the page itself, its
// stylesheet (every control at its place, twips to CSS pixels at 96 DPI) and the app manifest.
// Run once by the build; the page's script then only finds the controls by their names.
//   quenmoor-web-page index.html OUTPUT FIRST_SCRIPT
//   quenmoor-web-page quenmoor.css|manifest.webmanifest OUTPUT
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <emscripten.h>

#include "editor/editor_commands.h"
#include "editor/window_layout.h"
#include "file_types.h"

using namespace quenmoor;

// The SHA-256 digest of `length` bytes at `text`, in base64 (44 characters and a zero) at `out`.
// clang-format off
EM_JS(void, sha256Base64, (const char* text, int length, char* out), {
    const digest = require('crypto').createHash('sha256')
        .update(HEAPU8.subarray(text, text + length)).digest('base64');
    for (let i = 0; i < digest.length; ++i)
        HEAPU8[out + i] = digest.charCodeAt(i);
    HEAPU8[out + digest.length] = 0;
});
// clang-format on

namespace {

std::FILE* gOut = stdout;

void write(const std::string& text) {
    std::fputs(text.c_str(), gOut);
}

constexpr int kCssDpi = 96; // a CSS pixel is 1/96 inch, however the page is zoomed

// Only itself: no font, script, style or connection from any other origin, no script but the
// page's own files and the one written into the page (named by its digest), and WebAssembly
// compiled only from what the page's own origin sends.
std::string contentSecurityPolicy(const std::string& inlineScript) {
    std::array<char, 45> digest{};
    sha256Base64(inlineScript.data(), static_cast<int>(inlineScript.size()), digest.data());
    return "default-src 'self'; script-src 'self' 'sha256-" + std::string(digest.data()) +
           "' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; connect-src 'self'; "
           "worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; "
           "form-action 'none'";
}

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A caption with its access key ("E&xit") as markup, the key underlined; the key itself, in
// lower case, is returned in `key`.
std::string withAccessKey(std::string_view caption, std::string& key) {
    std::string out;
    key.clear();
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            key = static_cast<char>(caption[i] | 0x20);
            out += "<u>" + escaped(caption.substr(i, 1)) + "</u>";
        } else {
            out += escaped(caption.substr(i, 1));
        }
    }
    return out;
}

std::string px(int twips) {
    return std::to_string(pixelsFromTwips(twips, kCssDpi)) + "px";
}

std::string controlMarkup(const ControlDescription& c);

// The controls the description puts within a frame, written inside it, so a screen reader reads
// them in its group as the desktop windows nest them.
std::string frameMarkup(const ControlDescription& frame) {
    std::string out = "<fieldset id=\"" + std::string(frame.name) +
                      "\" class=\"control\"><legend>" + escaped(frame.caption) + "</legend>\n";
    for (const ControlDescription& c : kMainForm.controls)
        if (c.within == frame.id)
            out += controlMarkup(c) + "\n";
    return out + "</fieldset>";
}

std::string controlMarkup(const ControlDescription& c) {
    const std::string id = std::string(c.name);
    const std::string tab = " tabindex=\"" + std::to_string(c.tabIndex >= 0 ? 0 : -1) + "\"" +
                            " data-tab-index=\"" + std::to_string(c.tabIndex) + "\"";
    switch (c.kind) {
    case ControlKind::Frame:
        return frameMarkup(c);
    case ControlKind::Label:
        return "<label id=\"" + id + "\" class=\"control\" for=\"" +
               std::string(kMainForm.box(*c.field).name) + "\">" + escaped(c.caption) + "</label>";
    case ControlKind::TextBox:
        return "<input id=\"" + id +
               "\" class=\"control\" type=\"text\" autocomplete=\"off\" "
               "spellcheck=\"false\" data-field=\"" +
               std::to_string(index(*c.field)) + "\"" + tab + ">";
    case ControlKind::Button:
        return "<button id=\"" + id + "\" class=\"control\" type=\"button\"" + tab + ">" +
               escaped(c.caption) + "</button>";
    }
    return {};
}

// The page's first script runs before anything else is fetched, and the editor's module is
// asked for next: a policy in the page keeps Chromium from fetching ahead of its parser.
std::string head(const WindowDescription& w, const std::string& firstScript) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
           contentSecurityPolicy(firstScript) + "\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + escaped(w.caption) + "</title>\n";
    out += "<script>" + firstScript + "</script>\n";
    out += "<script src=\"quenmoor.js\" defer></script>\n";
    out += "<link rel=\"stylesheet\" href=\"quenmoor.css\">\n";
    out += "<link rel=\"manifest\" href=\"manifest.webmanifest\">\n";
    out += "<link rel=\"icon\" href=\"quenmoor-32.png\" sizes=\"32x32\">\n";
    return out + "</head>\n";
}

std::string menuBar(const MenuDescription& m) {
    std::string key;
    const std::string menuCaption = withAccessKey(m.caption, key);
    const std::string menu(m.name);
    std::string out = "<div class=\"menubar\" role=\"menubar\">\n";
    out += "<button id=\"" + menu +
           "\" type=\"button\" role=\"menuitem\" aria-haspopup=\"menu\" "
           "aria-expanded=\"false\" aria-controls=\"" +
           menu + "Items\" data-access-key=\"" + key + "\" tabindex=\"-1\">" + menuCaption +
           "</button>\n";
    out += "<div id=\"" + menu + "Items\" class=\"menu\" role=\"menu\" hidden>\n";
    for (const MenuItemDescription& item : m.items) {
        const std::string caption = withAccessKey(item.caption, key);
        out += "<button id=\"" + std::string(item.name) +
               "\" type=\"button\" role=\"menuitem\" "
               "data-access-key=\"" +
               key + "\" tabindex=\"-1\">" + caption + "</button>\n";
    }
    return out + "</div>\n</div>\n";
}

std::string clientArea(const WindowDescription& w) {
    std::string out = "<div class=\"client\" id=\"Client\">\n";
    // In the description's order, which is also the order a screen reader reads them in; a
    // frame where the first control within it stands, so the order stays the Tab order.
    std::array<bool, std::tuple_size_v<decltype(w.controls)>> written{};
    for (const ControlDescription& c : w.controls) {
        const ControlDescription& outer = c.within ? w[*c.within] : c;
        if (!std::exchange(written[static_cast<std::size_t>(outer.id)], true))
            out += controlMarkup(outer) + "\n";
    }
    return out + "</div>\n";
}

// The message box, which the view fills in for each message and shows modal; and the question:
// Yes or No, and No unless the user says otherwise (Escape too).
std::string dialogs() {
    return "<dialog id=\"MessageBox\" aria-labelledby=\"MessageBoxTitle\" "
           "aria-describedby=\"MessageBoxPrompt\">\n"
           "<div class=\"caption\" id=\"MessageBoxTitle\"></div>\n"
           "<div class=\"message\"><span id=\"MessageBoxIcon\" class=\"icon\" "
           "aria-hidden=\"true\"></span><p id=\"MessageBoxPrompt\"></p></div>\n"
           "<form method=\"dialog\"><button id=\"MessageBoxOk\" value=\"ok\">OK</button></form>\n"
           "</dialog>\n"
           "<dialog id=\"Question\" aria-labelledby=\"QuestionTitle\" "
           "aria-describedby=\"QuestionPrompt\">\n"
           "<div class=\"caption\" id=\"QuestionTitle\"></div>\n"
           "<div class=\"message\"><span class=\"icon question\" aria-hidden=\"true\"></span>"
           "<p id=\"QuestionPrompt\"></p></div>\n"
           "<form method=\"dialog\"><button id=\"QuestionYes\" value=\"yes\">Yes</button> "
           "<button id=\"QuestionNo\" value=\"no\">No</button></form>\n"
           "</dialog>\n";
}

void page(const std::string& firstScript) {
    const WindowDescription& w = kMainForm;
    std::string out = head(w, firstScript) + "<body>\n";
    out += "<div id=\"" + std::string(w.name) + "\" class=\"window\" role=\"main\">\n";
    out += "<div class=\"caption\" id=\"Caption\">" + escaped(w.caption) + "</div>\n";
    out += menuBar(w.menu) + clientArea(w);
    out += "<p id=\"Status\" class=\"status\" role=\"status\"></p>\n";
    out += "<p id=\"Notice\" class=\"status\" hidden></p>\n";
    out += "</div>\n";
    out += dialogs();
    out += "<input id=\"FileInput\" type=\"file\" hidden>\n";
    out += "<a id=\"Download\" hidden></a>\n";
    out += "</body>\n</html>\n";
    write(out);
}

void stylesheet() {
    const WindowDescription& w = kMainForm;
    std::string out = "/* Drawn from the window's description: every control at its place. */\n";
    out += "#Client { position: relative; width: " + px(w.clientWidth) +
           "; height: " + px(w.clientHeight) + "; }\n";
    out += "#" + std::string(w.name) + " { width: " + px(w.clientWidth) + "; }\n";
    for (const ControlDescription& c : w.controls) {
        // The frame beneath, as in the description's Z order, which lists it last.
        const int z =
            static_cast<int>(w.controls.size()) - static_cast<int>(static_cast<std::size_t>(c.id));
        // A control within a frame is placed from the frame's corner: the frame's line and
        // caption are drawn over it and take no room (page.css).
        int left = pixelsFromTwips(c.place.left, kCssDpi);
        int top = pixelsFromTwips(c.place.top, kCssDpi);
        if (c.within) {
            left -= pixelsFromTwips(w[*c.within].place.left, kCssDpi);
            top -= pixelsFromTwips(w[*c.within].place.top, kCssDpi);
        }
        out += "#" + std::string(c.name) + " { left: " + std::to_string(left) +
               "px; top: " + std::to_string(top) + "px; width: " + px(c.place.width) +
               "; height: " + px(c.place.height) + "; z-index: " + std::to_string(z) + "; }\n";
    }
    write(out);
}

void manifest() {
    std::string accept;
    for (const std::string& extension : web::fileTypesOf(EditorCommands::kFilter).extensions)
        accept += std::string(accept.empty() ? "" : ", ") + "\"" + extension + "\"";
    std::string out = "{\n";
    out += "  \"name\": \"" QUENMOOR_APP_NAME "\",\n";
    out += "  \"short_name\": \"" QUENMOOR_APP_NAME "\",\n";
    out += "  \"description\": \"Edits the stars left and the lives in a save state\",\n";
    out += "  \"id\": \"./\",\n  \"start_url\": \"./\",\n  \"scope\": \"./\",\n";
    out += "  \"display\": \"standalone\",\n";
    out += "  \"background_color\": \"#f0f0f0\",\n  \"theme_color\": \"#f0f0f0\",\n";
    out += "  \"icons\": [\n";
    out += "    {\"src\": \"quenmoor-16.png\", \"sizes\": \"16x16\", \"type\": \"image/png\"},\n";
    out += "    {\"src\": \"quenmoor-32.png\", \"sizes\": \"32x32\", \"type\": \"image/png\"},\n";
    out += "    {\"src\": \"quenmoor-48.png\", \"sizes\": \"48x48\", \"type\": \"image/png\"},\n";
    out += "    {\"src\": \"quenmoor.svg\", \"sizes\": \"any\", \"type\": \"image/svg+xml\"}\n";
    out += "  ],\n";
    out += "  \"file_handlers\": [\n    {\"action\": \"./\", \"accept\": "
           "{\"application/octet-stream\": [" +
           accept + "]}}\n  ]\n";
    out += "}\n";
    write(out);
}

// The script written into the page, as it stands in its file; one that would end the page's
// <script> element early is refused.
bool readFirstScript(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "quenmoor-web-page: cannot read %s\n", path);
        return false;
    }
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower.find("</script") != std::string::npos || lower.find("<!--") != std::string::npos) {
        std::fprintf(stderr, "quenmoor-web-page: %s holds \"</script\" or \"<!--\"\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc > 1 ? argv[1] : "";
    const bool isPage = what == "index.html" && argc > 3;
    if (!isPage && what != "quenmoor.css" && what != "manifest.webmanifest") {
        std::fputs("usage: quenmoor-web-page index.html OUTPUT FIRST_SCRIPT\n"
                   "       quenmoor-web-page quenmoor.css|manifest.webmanifest [OUTPUT]\n",
                   stderr);
        return 2;
    }
    std::string firstScript;
    if (isPage && !readFirstScript(argv[3], firstScript))
        return 1;
    if (argc > 2 && !(gOut = std::fopen(argv[2], "wb"))) {
        std::perror(argv[2]);
        return 1;
    }
    if (isPage)
        page(firstScript);
    else if (what == "quenmoor.css")
        stylesheet();
    else
        manifest();
    return gOut != stdout && std::fclose(gOut) != 0 ? 1 : 0;
}
