/*
 * Defines ZUFParticle; list and base must match the header's.
 */
#include "template/model/zuf_particle.h"

ZUF_COMPONENT_DEFINE(ZUFParticle, ZUFComponent, ZUF_PARTICLE_PROPERTIES)
