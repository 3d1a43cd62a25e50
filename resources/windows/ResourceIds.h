/* The window's resources, numbered for the .rc and the code that loads them. */
#pragma once

#define IDI_UPDATER 1
#define IDR_IMAGE1 101
#define IDR_UPDATE_PICTURE 102
#define IDR_CLOSE_PICTURE 103
#define IDR_EMBEDDED_FONT 104
