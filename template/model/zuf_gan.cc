/*
 * Defines the network effect component from the list in its header.
 */
#include "template/model/zuf_gan.h"

ZUF_COMPONENT_DEFINE(ZUFGAN, ZUFComponent, ZUF_GAN_PROPERTIES)
