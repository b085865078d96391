/* The cheapest process that writes a line: the floor a small test program is measured against. */
#include <stdio.h>

int main(void) {
  puts("hello, world");
  return 0;
}
