// Finds faces on a photo with the public light-weight face detector in ncnn
// form, run by the engine on the packed ARM-style device (the default, as for
// every SDK caller) or on the portable CPU device: prints each face
// (x, y, w, h, score in photo pixels) and writes an annotated copy.
//   face_detect [--device=arm|cpu] <model.param> <model.bin> <photo> [annotated.jpg]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "face_detect/ultraface.h"

int main(int argc, char** argv) {
    krni::DeviceType device = krni::DEVICE_ARM;
    const char* program = argv[0];
    if (argc > 1 && std::strncmp(argv[1], "--device=", 9) == 0) {
        const char* name = argv[1] + 9;
        if (std::strcmp(name, "arm") == 0) {
            device = krni::DEVICE_ARM;
        } else if (std::strcmp(name, "cpu") == 0) {
            device = krni::DEVICE_NAIVE;
        } else {
            std::fprintf(stderr, "unknown device %s: use arm or cpu\n", name);
            return 2;
        }
        --argc;
        ++argv;
    }
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s [--device=arm|cpu] <model.param> <model.bin> <photo> [annotated.jpg]\n",
                     program);
        return 2;
    }
    const std::string output = argc == 5 ? argv[4] : "faces.jpg";
    cv::Mat photo = cv::imread(argv[3], cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::fprintf(stderr, "cannot read the photo %s\n", argv[3]);
        return 1;
    }

    ultraface::Net net;
    krni::Status status = net.LoadFiles(argv[1], argv[2], device);
    if (status != krni::KRN_OK) {
        std::fprintf(stderr, "cannot load the model: %s\n", status.description().c_str());
        return 1;
    }
    cv::Mat input;
    cv::resize(photo, input, cv::Size(ultraface::kWidth, ultraface::kHeight));
    std::vector<float> scores, boxes;
    status = net.Run(input.data, &scores, &boxes);
    if (status != krni::KRN_OK) {
        std::fprintf(stderr, "cannot run the model: %s\n", status.description().c_str());
        return 1;
    }

    const std::vector<ultraface::Face> faces = ultraface::DecodeFaces(scores, boxes);
    const float sx = static_cast<float>(photo.cols) / ultraface::kWidth;
    const float sy = static_cast<float>(photo.rows) / ultraface::kHeight;
    std::printf("%zu faces on %s\n", faces.size(), argv[3]);
    for (const ultraface::Face& f : faces) {
        const cv::Rect2f box(f.x * sx, f.y * sy, f.w * sx, f.h * sy);
        std::printf("  x %.0f y %.0f w %.0f h %.0f score %.3f\n", box.x, box.y, box.width, box.height, f.score);
        cv::rectangle(photo, box, cv::Scalar(0, 255, 0), 2);
    }
    if (!cv::imwrite(output, photo)) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("annotated photo: %s\n", output.c_str());
    return 0;
}
