// Linked into ulvar-convert-unflushed only, through the linker's --wrap: the
// program as it is, but every flush to the disk returns at once having done
// nothing. The batch benchmark measures what flushing costs against it; it is
// never a program to convert with.
#include <unistd.h>

extern "C" {
int __wrap_fsync(int) { return 0; }
int __wrap_fdatasync(int) { return 0; }
int __wrap_syncfs(int) { return 0; }
}
