# Writes the page's worker script: the WebAssembly core, dimcut-lib.js and
# worker.js inside one function, dimcut-worker.js. The page loads it as a
# script and starts the function as a worker from a blob (a page opened
# from file:// may not start one from a file); loaded in a worker it runs.
#
#   cmake -DCORE=... -DLIB=... -DWORKER=... -DOUT=... -P Bundle.cmake
file(READ ${CORE} core)
file(READ ${LIB} lib)
file(READ ${WORKER} worker)
file(WRITE ${OUT}.tmp
  "// Made by the build from dimcut-core.js, dimcut-lib.js and worker.js.\n"
  "function dimcutWorkerMain() {\n${core}\n${lib}\n${worker}\n}\n"
  "if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {\n"
  "  dimcutWorkerMain();\n}\n")
file(RENAME ${OUT}.tmp ${OUT})
