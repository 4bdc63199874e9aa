#pragma once

// The product's images and font, the neutral pattern and the help pages, all
// linked in from the huemill_app library: call once at start-up, next to
// kv_toolkit_init_resources().
void huemill_init_resources();
