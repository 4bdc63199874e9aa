kv_toolkit/kv_toolkit_autogen/timestamp: \
  /work/wt/lead/kv_toolkit/CMakeLists.txt \
  /work/wt/lead/kv_toolkit/kv/exception.cpp \
  /work/wt/lead/kv_toolkit/kv/exception.h \
  /work/wt/lead/kv_toolkit/kv/kv_assert.cpp \
  /work/wt/lead/kv_toolkit/kv/kv_assert.h \
  /usr/bin/cmake
