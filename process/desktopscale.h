#ifndef DESKTOPSCALE_H
#define DESKTOPSCALE_H

// The X desktop's own scale, Xft.dpi in the server's resource database
// (what desktops set for 150 % or 200 %), or 0 when it sets none or there
// is no X server. Read before the application object exists.
int xResourceDpi();

#endif // DESKTOPSCALE_H
