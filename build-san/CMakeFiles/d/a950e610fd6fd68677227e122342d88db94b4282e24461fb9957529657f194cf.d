app/huemill_app_autogen/timestamp: \
  /work/wt/lead/app/CMakeLists.txt \
  /usr/bin/cmake
