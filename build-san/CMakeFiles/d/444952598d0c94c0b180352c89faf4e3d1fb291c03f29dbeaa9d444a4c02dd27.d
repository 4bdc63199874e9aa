lut/lut_autogen/timestamp: \
  /work/wt/lead/lut/CMakeLists.txt \
  /work/wt/lead/lut/nb_base_filter.cpp \
  /work/wt/lead/lut/nb_base_filter.h \
  /work/wt/lead/lut/nb_filter.cpp \
  /work/wt/lead/lut/nb_filter.h \
  /usr/bin/cmake
