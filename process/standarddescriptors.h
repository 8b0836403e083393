#ifndef STANDARDDESCRIPTORS_H
#define STANDARDDESCRIPTORS_H

// A launcher may start the panel with standard input, output or error
// closed (lantrel 2>&-). The next file opened would then take that number,
// and the X connection written to as standard error hangs the panel: each
// one closed is opened on /dev/null, first thing in main().
void openStandardDescriptors();

#endif // STANDARDDESCRIPTORS_H
