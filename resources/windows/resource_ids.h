#pragma once

// Identifiers of the resources in quenmoor.rc, shared by the resource script and the window.
// The icon has the lowest number of all icon groups: Explorer shows the first one as the
// program file's icon.
#define QUENMOOR_ICON_ID 1
