#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/save_state_fields.h"
#include "version.h"

namespace quenmoor {

// The editor's window, described once for every view of it: its caption, its menu and each
// control with its kind, caption, place and tab order. A view builds its window from this and
// adds only what its toolkit needs (class names, styles, fonts).

// A length in twips: 1/1440 inch, 15 to a pixel at 96 dots per inch.
struct TwipsRect {
    int left, top, width, height;
};

inline constexpr int kTwipsPerInch = 1440;

// Twips in whole pixels at `dpi` dots per inch, to the nearest pixel (a half away from zero), so
// a view lays out the same pixels as any other at the same DPI.
[[nodiscard]] constexpr int pixelsFromTwips(int twips, int dpi) {
    const long long scaled = static_cast<long long>(twips) * dpi;
    const long long half = kTwipsPerInch / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kTwipsPerInch
                                        : -((-scaled + half) / kTwipsPerInch));
}

// The controls, in the order of the table below.
enum class ControlId { Label1, Text1, Label2, Text2, Command1, Command2, Frame1 };
enum class MenuItemId { MenuFileLoad, MenuFileExit };

enum class ControlKind {
    Frame,   // a group box with a caption, around other controls
    Label,   // a caption naming the box after it
    TextBox, // a one-line box for a field's value
    Button,  // a push button; none is a default button
};

struct ControlDescription {
    ControlId id;
    std::string_view name; // the control's name, also for the toolkit (objectName)
    ControlKind kind;
    std::string_view caption; // empty for a box
    TwipsRect place;          // in the window's client area, also for a control within the frame
    // The frame the control belongs to (a toolkit that nests controls puts it inside), or none:
    // the window's own.
    std::optional<ControlId> within;
    int tabIndex; // its place in the Tab order, from 0; -1: Tab passes it by
    // A box: the field whose value it holds. A label: the field of the box it names.
    std::optional<FieldId> field;
};

// A menu item's caption holds its access key after '&' ("E&xit": Alt+F, then X); no item has a
// shortcut.
struct MenuItemDescription {
    MenuItemId id;
    std::string_view name;
    std::string_view caption;
};

struct MenuDescription {
    std::string_view name;
    std::string_view caption;
    std::array<MenuItemDescription, 2> items; // in the order shown
};

struct WindowDescription {
    std::string_view name;
    std::string_view caption;
    int clientWidth, clientHeight; // twips; the window keeps this size
    MenuDescription menu;
    // From the top of the Z order down, which is also the order of creation on Windows: each
    // label just before the box it names (which names the box for screen readers there), the
    // frame beneath everything drawn over it.
    std::array<ControlDescription, 7> controls;

    [[nodiscard]] constexpr const ControlDescription& operator[](ControlId id) const {
        return controls[static_cast<std::size_t>(id)];
    }
    // The box that holds a field's value, and the label that names it.
    [[nodiscard]] constexpr const ControlDescription& box(FieldId field) const {
        return controls[boxIndex(field, ControlKind::TextBox)];
    }
    [[nodiscard]] constexpr const ControlDescription& label(FieldId field) const {
        return controls[boxIndex(field, ControlKind::Label)];
    }

  private:
    [[nodiscard]] constexpr std::size_t boxIndex(FieldId field, ControlKind kind) const {
        std::size_t i = 0;
        while (i < controls.size() && !(controls[i].kind == kind && controls[i].field == field))
            ++i;
        return i;
    }
};

// The window's caption: the program's name and its version, as the build gives them.
inline constexpr std::string_view kWindowCaption = QUENMOOR_WINDOW_CAPTION;

// The main window, MainForm: 274 x 103 pixels of client area at 96 DPI, below its menu bar.
inline constexpr WindowDescription kMainForm{
    .name = "MainForm",
    .caption = kWindowCaption,
    .clientWidth = 4110,
    .clientHeight = 1545,
    .menu = {.name = "MenuFile",
             .caption = "&File",
             .items = {{{MenuItemId::MenuFileLoad, "MenuFileLoad", "&Load"},
                        {MenuItemId::MenuFileExit, "MenuFileExit", "E&xit"}}}},
    .controls = {{
        {ControlId::Label1,
         "Label1",
         ControlKind::Label,
         field(FieldId::StarsLeft).label,
         {240, 480, 735, 255},
         ControlId::Frame1,
         -1,
         FieldId::StarsLeft},
        {ControlId::Text1,
         "Text1",
         ControlKind::TextBox,
         "",
         {1080, 360, 615, 285},
         ControlId::Frame1,
         0,
         FieldId::StarsLeft},
        {ControlId::Label2,
         "Label2",
         ControlKind::Label,
         field(FieldId::Lives).label,
         {240, 840, 735, 255},
         ControlId::Frame1,
         -1,
         FieldId::Lives},
        {ControlId::Text2,
         "Text2",
         ControlKind::TextBox,
         "",
         {1080, 720, 615, 285},
         ControlId::Frame1,
         1,
         FieldId::Lives},
        // The buttons lie within the frame's rectangle but belong to the window, drawn above it.
        {ControlId::Command1,
         "Command1",
         ControlKind::Button,
         "Save!",
         {1920, 360, 855, 375},
         std::nullopt,
         2,
         std::nullopt},
        {ControlId::Command2,
         "Command2",
         ControlKind::Button,
         "Cancel",
         {1920, 840, 855, 375},
         std::nullopt,
         3,
         std::nullopt},
        {ControlId::Frame1,
         "Frame1",
         ControlKind::Frame,
         "Fantastic Dizzy ",
         {120, 120, 3855, 1335},
         std::nullopt,
         -1,
         std::nullopt},
    }},
};

namespace window_layout_checks {

constexpr bool eachControlIsWhereItsIdSays() {
    for (std::size_t i = 0; i < kMainForm.controls.size(); ++i)
        if (static_cast<std::size_t>(kMainForm.controls[i].id) != i)
            return false;
    return true;
}

// A view that takes the Tab order from the order of creation (Windows) gets the table's.
constexpr bool tabStopsComeInTabOrder() {
    int next = 0;
    for (const ControlDescription& control : kMainForm.controls)
        if (control.tabIndex >= 0 && control.tabIndex != next++)
            return false;
    return true;
}

constexpr bool controlsLieWithinTheirFrameAndTheWindow() {
    const auto inside = [](const TwipsRect& inner, const TwipsRect& outer) {
        return inner.left >= outer.left && inner.top >= outer.top &&
               inner.left + inner.width <= outer.left + outer.width &&
               inner.top + inner.height <= outer.top + outer.height;
    };
    const TwipsRect client{0, 0, kMainForm.clientWidth, kMainForm.clientHeight};
    for (const ControlDescription& control : kMainForm.controls) {
        if (!inside(control.place, client))
            return false;
        if (control.within && (kMainForm[*control.within].kind != ControlKind::Frame ||
                               !inside(control.place, kMainForm[*control.within].place)))
            return false;
    }
    return true;
}

static_assert(eachControlIsWhereItsIdSays());
static_assert(tabStopsComeInTabOrder());
static_assert(controlsLieWithinTheirFrameAndTheWindow());
static_assert(kMainForm.box(FieldId::StarsLeft).id == ControlId::Text1 &&
              kMainForm.box(FieldId::Lives).id == ControlId::Text2 &&
              kMainForm.label(FieldId::Lives).id == ControlId::Label2);

} // namespace window_layout_checks
} // namespace quenmoor
