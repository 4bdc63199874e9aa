# CMake generated Testfile for 
# Source directory: /work/wt/lead
# Build directory: /work/wt/lead/build-san
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("kv_toolkit")
subdirs("lut")
subdirs("app")
subdirs("tests")
