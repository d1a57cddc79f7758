/*
 * Each CObjectInformation, copies included, joins the shared manager's list when built and leaves
 * it when destroyed; a copy takes over only the enabled flag.
 */
#include "SceneGraph/ObjectInformation.h"

#include "SceneGraph/ObjectInformationManager.h"

CObjectInformation::CObjectInformation()
{
    GetObjectInformationManager()->Register(this);
}

CObjectInformation::CObjectInformation(const CObjectInformation& source) : m_bEnabled(source.m_bEnabled)
{
    GetObjectInformationManager()->Register(this);
}

CObjectInformation::~CObjectInformation()
{
    GetObjectInformationManager()->Unregister(this);
}
