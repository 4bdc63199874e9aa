/*
 * Compiles the char instantiation once, for the header's extern template declaration.
 */
#include <kv/copy_streambuf.h>

template class copy_streambuf<char>;
