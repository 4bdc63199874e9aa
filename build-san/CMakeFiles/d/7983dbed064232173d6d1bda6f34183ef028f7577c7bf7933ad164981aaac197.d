kv_toolkit/kv_image_autogen/timestamp: \
  /work/wt/lead/kv_toolkit/CMakeLists.txt \
  /work/wt/lead/kv_toolkit/kv/image.cpp \
  /work/wt/lead/kv_toolkit/kv/image.h \
  /work/wt/lead/kv_toolkit/kv/pixel_argb.h \
  /usr/bin/cmake
