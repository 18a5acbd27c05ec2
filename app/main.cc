#include <cstdio>

#include "app/Driver.h"

int main(int argc, char* argv[]) { return dimcut::runDimcut(argc, argv, stdout, stderr); }
