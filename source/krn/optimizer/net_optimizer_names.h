#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_NAMES_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_NAMES_H_

namespace krni {
namespace optimizer {

// Registry names of the graph passes; a pass may look another one up by name.
inline constexpr char kNetOptimizerFuseConvPost[] = "net_optimizer_fuse_conv_post";
inline constexpr char kNetOptimizerFuseConvAdd[] = "net_optimizer_fuse_conv_add";
inline constexpr char kNetOptimizerCbamFusedReduce[] = "net_optimizer_cbam_fused_reduce";
inline constexpr char kNetOptimizerCbamFusedPooling[] = "net_optimizer_cbam_fused_pooling";
inline constexpr char kNetOptimizerInsertInt8Reformat[] = "net_optimizer_insert_int8_reformat";
inline constexpr char kNetOptimizerInsertReducedPrecisionReformat[] = "net_optimizer_insert_reduced_precision_reformat";
inline constexpr char kNetOptimizerInsertLayoutReformat[] = "net_optimizer_insert_layout_reformat";
inline constexpr char kNetOptimizerRemoveLayers[] = "net_optimizer_remove_layers";
// Reserved: no pass is registered under it.
inline constexpr char kNetOptimizerConvertInt8Layers[] = "net_optimizer_convert_int8_layers";

// Appended to the name of a Reformat layer made for a model input.
inline constexpr char kReformatFromModelInput[] = "__from_model_input__";

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_NAMES_H_
