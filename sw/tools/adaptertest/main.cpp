#include "run_adaptertest.h"

int main(int argc, char** argv) {
    return cv::run_adaptertest(argc, argv);
}
