#pragma once
// Standard input, output and error that were closed when the program
// started are opened on /dev/null before anything else opens a file, so
// that no library's descriptor (Qt's eventfd, a file being read) becomes
// descriptor 0, 1 or 2 and takes what is printed. Output and error are
// opened for reading only: a write to them fails (EBADF) and is reported
// as a failed write, where writing into /dev/null would pass for success.
void occupyStandardDescriptors();
