// The Metal mat converter's parameter records and its choice of kernels,
// with the process-wide pipeline cache they are kept in.

#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_command_queue_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_mat_converter.h"
#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_library.h"

namespace krni {

namespace {

// Mat and device type combinations and refused operations.
Status ParamRefuse(const char* message) {
    return Status(KRNERR_PARAM_ERR, message);
}

// The library, kernel, pipeline and record buffer.
Status ParamInvalid(const char* message) {
    return Status(KRNERR_INVALID_SIZE, message);
}

// A record word from a product of mat dims: held inside the int32 range.
int32_t RecordProduct(int64_t a, int64_t b) {
    // Two int32 dims multiplied in 64 bits cannot overflow. An image of 50000 x 50000 gives
    // 2500000000, which is stored as 2147483647 and not as a wrapped negative number.
    const int64_t product = a * b;
    return product > INT32_MAX ? INT32_MAX : (product < INT32_MIN ? INT32_MIN : static_cast<int32_t>(product));
}

// The process-wide pipelines of the converters' kernels, by library and
// kernel name. A library that went away leaves its entries dead (its address
// may come back for another library, so an entry is used only while its own
// library lives); they are dropped when a new entry is stored.
class MatConverterPipelines {
public:
    // The cache is allocated once and not deleted, so it has no destructor that could run at exit
    // while a converter still uses it. The language makes the first call safe against concurrent
    // ones.
    static MatConverterPipelines& Shared() {
        static MatConverterPipelines* pipelines = new MatConverterPipelines();
        return *pipelines;
    }

    std::shared_ptr<MTLComputePipelineState> Find(const std::shared_ptr<MTLLibrary>& library,
                                                  const std::string& kernel) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find({library.get(), kernel});
        // An expired entry locks to null, which differs from the caller's library, so a new
        // library at a reused address does not pick up the old one's pipeline. This relies on the
        // library being non-null, which QueueLibrary ensures.
        if (found == entries_.end() || found->second.library.lock() != library) {
            return nullptr;
        }
        return found->second.pipeline;
    }

    void Store(const std::shared_ptr<MTLLibrary>& library, const std::string& kernel,
               std::shared_ptr<MTLComputePipelineState> pipeline) {
        std::lock_guard<std::mutex> lock(mutex_);
        // erase returns the following iterator, so the loop header has no increment; stepping an
        // erased iterator would be undefined.
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = it->second.library.expired() ? entries_.erase(it) : std::next(it);
        }
        // Assignment replaces an entry with the same key. When two threads miss and build the same
        // kernel, the later store wins and the other converter keeps its own pipeline.
        entries_[{library.get(), kernel}] = Entry{library, std::move(pipeline)};
    }

private:
    struct Entry {
        // Weak, so that the cache does not keep a library alive after its context has dropped it.
        std::weak_ptr<MTLLibrary> library;
        std::shared_ptr<MTLComputePipelineState> pipeline;
    };
    std::mutex mutex_;
    // The raw pointer is just part of the key and is not dereferenced; whether it still means the
    // same library is decided by the weak pointer in the entry.
    std::map<std::pair<const MTLLibrary*, std::string>, Entry> entries_;
};

// The record fields every operation takes from its source mat.
template <typename Record>
void FillSourceFields(Record& record, const Mat& src) {
    // A template because the records are separate types that share these field names. Fields
    // belonging to a single operation are left for the caller to set.
    record.width = src.GetWidth();
    record.height = src.GetHeight();
    record.size = RecordProduct(src.GetWidth(), src.GetHeight());
    record.channel = src.GetChannel();
    // Channels are counted in groups of four, rounded up: 3 and 4 give 1, 5 gives 2. The widening
    // keeps the + 3 from overflowing near the int32 limit.
    record.slice = static_cast<int32_t>((int64_t(src.GetChannel()) + 3) / 4);
    record.batch = src.GetBatch();
}

}  // namespace

// On a nil queue the output is left untouched; when the context or its library is missing it is
// set to null. Callers use it only after an OK status.
Status MetalMatConverterAcc::QueueLibrary(void* command_queue, std::shared_ptr<MTLLibrary>* library) {
    if (!command_queue) {
        return Status(KRNERR_COMMAND_QUEUE, "command queue is nil");
    }
    // The cast from void* checks nothing, so the pointer must have been passed in as a
    // KRNMetalCommandQueueImpl* to begin with.
    std::shared_ptr<KRNMMetalContextImpl> context =
        static_cast<KRNMetalCommandQueueImpl*>(command_queue)->metalContextImpl();
    *library = context ? context->library() : nullptr;
    if (!*library) {
        return ParamInvalid("metal library is nil");
    }
    return Status();
}

// On failure the previous pipeline stays current. That is why callers have to return on a bad
// status and not go on to Encode, which would dispatch the old kernel with the new bindings.
Status MetalMatConverterAcc::LoadPipeline(const std::shared_ptr<MTLLibrary>& library, const std::string& kernel,
                                          const char* pipeline_nil_message, bool cached) {
    // A hit skips both the function lookup and the pipeline build. The cache lock is held just for
    // the lookup, not while a pipeline is being built.
    if (cached) {
        std::shared_ptr<MTLComputePipelineState> pipeline = MatConverterPipelines::Shared().Find(library, kernel);
        if (pipeline) {
            pipeline_process_ = pipeline;
            return Status();
        }
    }
    std::shared_ptr<MTLFunction> function = library->newFunctionWithName(kernel);
    if (!function) {
        return ParamInvalid("mat converter func not found");
    }
    // The converter's device comes first so that pipeline and buffers belong together; the
    // library's device is the fallback while none is set.
    std::shared_ptr<MTLDevice> device = device_ ? device_ : library->device();
    std::shared_ptr<NSError> error;
    std::shared_ptr<MTLComputePipelineState> pipeline =
        device ? device->newComputePipelineStateWithFunction(function, &error) : nullptr;
    // With no device the build is not tried and error stays null, hence the fixed text in the log.
    // The caller's message is used for both the log and the status.
    if (!pipeline) {
        LOGE("%s: %s\n", pipeline_nil_message, error ? error->localizedDescription().c_str() : "no device");
        return ParamInvalid(pipeline_nil_message);
    }
    pipeline_process_ = pipeline;
    if (cached) {
        MatConverterPipelines::Shared().Store(library, kernel, pipeline);
    }
    return Status();
}

// A new buffer is made for each call instead of rewriting the old one, because a dispatch that was
// not waited for may still be reading the earlier record. Write-combined memory suits this, as the
// CPU writes it once and does not read it back.
std::shared_ptr<MTLBuffer> MetalMatConverterAcc::RecordBuffer(const void* record, size_t bytes) {
    return device_ ? device_->newBufferWithBytes(record, bytes, MTLResourceCPUCacheModeWriteCombined) : nullptr;
}

// The output size is taken from the destination and is not checked against the scales. Resize
// later uses these two fields as its grid.
Status MetalMatConverterAcc::AllocateBufferResizeParam(ResizeParam param, Mat& src, Mat& dst) {
    FillSourceFields(resize_params_, src);
    resize_params_.scale_w = param.scale_w;
    resize_params_.scale_h = param.scale_h;
    resize_params_.resized_width = dst.GetWidth();
    resize_params_.resized_height = dst.GetHeight();
    resize_params_.type = param.type;
    buffer_resize_param_ = RecordBuffer(&resize_params_, sizeof(resize_params_));
    return buffer_resize_param_ ? Status() : ParamInvalid("buffer resize param is nil!");
}

// The rectangle is stored as given, without clipping it to the source, and the destination is not
// consulted. Crop uses the stored width and height as its grid.
Status MetalMatConverterAcc::AllocateBufferCropParam(CropParam param, Mat& src, Mat& dst) {
    FillSourceFields(crop_params_, src);
    crop_params_.crop_width = param.width;
    crop_params_.crop_height = param.height;
    crop_params_.top_left_x = param.top_left_x;
    crop_params_.top_left_y = param.top_left_y;
    buffer_crop_param_ = RecordBuffer(&crop_params_, sizeof(crop_params_));
    return buffer_crop_param_ ? Status() : ParamInvalid("buffer crop param is nil!");
}

Status MetalMatConverterAcc::AllocateBufferWarpAffineParam(WarpAffineParam param, Mat& src, Mat& dst) {
    FillSourceFields(warp_affine_params_, src);
    warp_affine_params_.resized_width = dst.GetWidth();
    warp_affine_params_.resized_height = dst.GetHeight();
    // The destination samples the source through the inverse; a singular
    // transform has none and gives six zero words.
    const float a = param.transform[0][0], b = param.transform[0][1], c = param.transform[0][2];
    const float d = param.transform[1][0], e = param.transform[1][1], f = param.transform[1][2];
    // Determinant of the 2 x 2 linear part. Scaling by 2 with a shift of (10, 6) has a = e = 2 and
    // b = d = 0, so det = 4 and k = 0.25. The inverse rows become 0.5, 0, -5 and 0, 0.5, -3, which
    // send destination pixel (10, 6) back to source (0, 0).
    const float det = a * e - b * d;
    // A reference to the record's own array, so the assignments below fill the record directly.
    float(&m)[2][3] = warp_affine_params_.transform_inv;
    // Compared with exact zero, which keeps the division defined. A determinant that is merely
    // tiny still goes through and gives very large coefficients.
    if (det != 0.0f) {
        const float k = 1.0f / det;
        m[0][0] = e * k;
        m[0][1] = -b * k;
        m[0][2] = (b * f - e * c) * k;
        m[1][0] = -d * k;
        m[1][1] = a * k;
        m[1][2] = (d * c - a * f) * k;
    } else {
        // The record is a member that outlives the call, so the zeros have to be written;
        // otherwise the inverse of the previous warp would remain.
        m[0][0] = m[0][1] = m[0][2] = m[1][0] = m[1][1] = m[1][2] = 0.0f;
    }
    warp_affine_params_.interp_type = param.interp_type;
    warp_affine_params_.border_type = param.border_type;
    warp_affine_params_.border_val = param.border_val;
    buffer_warp_affine_param_ = RecordBuffer(&warp_affine_params_, sizeof(warp_affine_params_));
    return buffer_warp_affine_param_ ? Status() : ParamInvalid("buffer warpaffine param is nil!");
}

// Only the source is described. For an image pair of three and four bytes the channel field is
// therefore the source's, while CopyInputCheck has made width and height the same on both sides.
Status MetalMatConverterAcc::AllocateBufferCopyParam(Mat& src, Mat& dst) {
    FillSourceFields(copy_params_, src);
    buffer_copy_param_ = RecordBuffer(&copy_params_, sizeof(copy_params_));
    return buffer_copy_param_ ? Status() : ParamInvalid("buffer copy param is nil!");
}

// BGR2Gray reads width and height back from this record for its grid, so it must be filled before
// the dispatch.
Status MetalMatConverterAcc::AllocateBufferBGR2GrayParam(Mat& src, Mat& dst) {
    FillSourceFields(bgr2gray_params_, src);
    buffer_bgr2gray_param_ = RecordBuffer(&bgr2gray_params_, sizeof(bgr2gray_params_));
    return buffer_bgr2gray_param_ ? Status() : ParamInvalid("buffer bgr2gray param is nil!");
}

// Filled field by field and without size or slice, unlike the records that use FillSourceFields.
// The four margins are stored as given and are not compared with the destination's size, which is
// what sets the grid.
Status MetalMatConverterAcc::AllocateBufferCopyMakeBorderParam(CopyMakeBorderParam param, Mat& src, Mat& dst) {
    MetalCopyMakeBorderParams& record = copy_make_border_params_;
    record.width = src.GetWidth();
    record.height = src.GetHeight();
    record.channel = src.GetChannel();
    record.batch = src.GetBatch();
    record.top = param.top;
    record.bottom = param.bottom;
    record.left = param.left;
    record.right = param.right;
    record.border_type = param.border_type;
    record.border_val = param.border_val;
    buffer_copy_make_border_param_ = RecordBuffer(&record, sizeof(record));
    return buffer_copy_make_border_param_ ? Status() : ParamInvalid("buffer copymakeborder param is nil!");
}

Status MetalMatConverterAcc::AllocateResizeComputePipeline(ResizeParam param, Mat& src, Mat& dst, void* command_queue) {
    std::shared_ptr<MTLLibrary> library;
    RETURN_ON_NEQ(QueueLibrary(command_queue, &library), KRN_OK);
    // Resize has made this check already; it is repeated because this method is public and can be
    // called without it.
    RETURN_ON_NEQ(CheckImageTypes(src, dst, false, false), KRN_OK);
    if (param.type != INTERP_NEAREST && param.type != INTERP_BILINEAR) {
        return ParamInvalid("mat converter func not found");
    }
    // Only the two accepted values get this far, so anything that is not nearest is bilinear.
    const char* kernel = param.type == INTERP_NEAREST ? "mat_converter_texture_n8uc4_resize_nearest"
                                                      : "mat_converter_texture_n8uc4_resize_linear";
    return LoadPipeline(library, kernel, "resize pipeline is nil", true);
}

// One kernel serves any rectangle, since position and size travel in the record; param has no part
// in the choice.
Status MetalMatConverterAcc::AllocateCropComputePipeline(CropParam param, Mat& src, Mat& dst, void* command_queue) {
    std::shared_ptr<MTLLibrary> library;
    RETURN_ON_NEQ(QueueLibrary(command_queue, &library), KRN_OK);
    RETURN_ON_NEQ(CheckImageTypes(src, dst, false, false), KRN_OK);
    return LoadPipeline(library, "mat_converter_texture_n8uc4_crop", "crop pipeline is nil", true);
}

Status MetalMatConverterAcc::AllocateWarpAffineComputePipeline(WarpAffineParam param, Mat& src, Mat& dst,
                                                               void* command_queue) {
    std::shared_ptr<MTLLibrary> library;
    RETURN_ON_NEQ(QueueLibrary(command_queue, &library), KRN_OK);
    RETURN_ON_NEQ(CheckImageTypes(src, dst, false, false), KRN_OK);
    const char* kernel = nullptr;
    // Nearest is tested first and without looking at the border type, while bilinear is accepted
    // with the constant border alone. A bilinear warp with another border type therefore ends in
    // the refusal below.
    if (param.interp_type == INTERP_NEAREST) {
        kernel = "mat_converter_texture_n8uc4_warpaffine_nearest_const";
    } else if (param.interp_type == INTERP_BILINEAR && param.border_type == BORDER_FILL_CONSTANT) {
        kernel = "mat_converter_texture_n8uc4_warpaffine_linear_const";
    } else {
        return ParamRefuse("not support yet");
    }
    return LoadPipeline(library, kernel, "warpaffine pipeline is nil", true);
}

Status MetalMatConverterAcc::AllocateCopyComputePipeline(Mat& src, Mat& dst, void* command_queue) {
    std::shared_ptr<MTLLibrary> library;
    RETURN_ON_NEQ(QueueLibrary(command_queue, &library), KRN_OK);
    const MatType src_type = src.GetMatType(), dst_type = dst.GetMatType();
    const char* kernel = nullptr;
    if (src_type == dst_type) {
        // This is where a pair of N8UC3 mats is stopped, after CopyInputCheck has let it through
        // on equal height and width.
        if (src_type != N8UC4 && src_type != NCHW_FLOAT) {
            return ParamRefuse("mat type not support yet");
        }
        // The names mention the CPU, but the float kernel is also used on the way into the GPU:
        // both directions bind a source buffer, a destination buffer and the record in the same
        // slots.
        kernel = src_type == N8UC4 ? "copy_n8uc4_to_cpu" : "copy_nchw_to_cpu";
    } else if (src_type == N8UC3 || dst_type == N8UC3) {
        // The types differ and one is N8UC3, so the side that is Metal settles the direction: a
        // Metal source drops to three bytes, a host source expands to four.
        kernel =
            src.GetDeviceType() == DEVICE_METAL ? "copy_n8uc4_metal_to_n8uc3_cpu" : "copy_n8uc3_cpu_to_n8uc4_metal";
    } else {
        return ParamRefuse("src and dst mat type must be same");
    }
    // Not cached, so a copy looks up its function and builds its pipeline anew on each call.
    return LoadPipeline(library, kernel, "copy pipeline is nil", false);
}

// The source and destination types are tested separately because they must differ, and the second
// test has its own message.
Status MetalMatConverterAcc::AllocateBGR2GrayComputePipeline(Mat& src, Mat& dst, void* command_queue) {
    std::shared_ptr<MTLLibrary> library;
    RETURN_ON_NEQ(QueueLibrary(command_queue, &library), KRN_OK);
    if (src.GetMatType() != N8UC4) {
        return ParamRefuse("mat type not support yet");
    }
    if (dst.GetMatType() != NCHW_FLOAT) {
        return ParamRefuse("dst mat type not support yet");
    }
    return LoadPipeline(library, "bgr2gray_n8uc4_nchw_float", "bgr2gray pipeline is nil", true);
}

Status MetalMatConverterAcc::AllocateCopyMakeBorderComputePipeline(CopyMakeBorderParam param, Mat& src, Mat& dst,
                                                                   void* command_queue) {
    std::shared_ptr<MTLLibrary> library;
    RETURN_ON_NEQ(QueueLibrary(command_queue, &library), KRN_OK);
    if (src.GetMatType() != dst.GetMatType()) {
        return ParamRefuse("src and dst mat type must be same");
    }
    // Reported with the invalid-size code, whereas the unsupported mat types on either side of it
    // use the parameter error. Callers that branch on the code see the two differently.
    if (param.border_type != BORDER_FILL_CONSTANT) {
        return ParamInvalid("border type not support yet");
    }
    if (src.GetMatType() != N8UC4 && src.GetMatType() != NCHW_FLOAT) {
        return ParamRefuse("mat type not support yet");
    }
    // The type tests above leave two cases, so a mat that is not N8UC4 is a float tensor.
    // CopyMakeBorder splits on the same type when it binds textures or buffers, and the two
    // choices must stay in step.
    const char* kernel = src.GetMatType() == N8UC4 ? "copymakeborder_n8uc4_constant" : "copymakeborder_nchw_constant";
    return LoadPipeline(library, kernel, "copymakeborder pipeline is nil", true);
}

}  // namespace krni
