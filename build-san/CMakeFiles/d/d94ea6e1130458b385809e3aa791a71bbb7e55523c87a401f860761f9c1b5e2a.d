app/huemill_autogen/timestamp: \
  /work/wt/lead/app/CMakeLists.txt \
  /work/wt/lead/app/main.cpp \
  /usr/bin/cmake
