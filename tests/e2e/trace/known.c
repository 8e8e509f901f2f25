/* A compiled program whose code and data the linker's map tells apart:
   it opens a file through the KERNAL (in the CODE segment) and keeps
   tables that read like KERNAL calls (RODATA and DATA). */
#include <cbm.h>
#include <stdio.h>

static const unsigned char setlfs_table[] = {0x20, 0xBA, 0xFF, 0x20, 0xB1, 0xFF};
static unsigned char chrout_vector[] = {0x8D, 0x26, 0x03};
static const char message[] = "\x20\xB1\xFFopened";

int main(void) {
  unsigned char sum = setlfs_table[1] + chrout_vector[2];
  if (cbm_open(2, 8, 15, "i0") == 0) {
    puts(message + 3);
    cbm_close(2);
  }
  return sum;
}
