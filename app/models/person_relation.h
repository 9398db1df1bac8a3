/*
 * Gives typed read access to one link record: each getter looks its key up in the JSON behind
 * JsonModel, and enum fields are normalised once, when the object is built from JSON.
 */
#pragma once

#include "models/model.h"

// A typed link between two persons (table "person_relation").
class PersonRelation : public JsonModel {
public:
    PersonRelation() = default;
    explicit PersonRelation(const Json &value) : JsonModel(normalizeEnumFields(value)) {}

    QString personId() const { return jStr(value("person_id")); }
    QString relatedPersonId() const { return jStr(value("related_person_id")); }
    QString relationType() const { return jStr(value("relation_type")); }
    QString relationLabel() const { return jStr(value("relation_label")); }
    bool isMutual() const { return jBool(value("is_mutual")); }
};
