// Resource identifiers shared by win/resources.rc and the code; the resource
// compiler reads only macros.
#pragma once

#define ULVAR_LOGO_JPEG 101
