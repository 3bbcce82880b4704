/*
 * Defines the ZUFUE4SlamARConfig record from its single effectiveActor entry, over
 * ZUFSerializable.
 */
#include "template/model/zuf_ue4_slam_ar_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFUE4SlamARConfig, ZUFSerializable, ZUF_UE4_SLAM_AR_CONFIG_PROPERTIES)
