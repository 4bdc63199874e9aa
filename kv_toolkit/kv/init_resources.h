#pragma once

// The toolkit's images (:/gui/...) sit in a static library, whose resources
// stay out of a program unless something names them: call once at start-up.
// Outside any namespace, as Q_INIT_RESOURCE requires.
void kv_toolkit_init_resources();
