from tolva_sdk.service.radio_service import RadioService, TolvaCharacteristicUUID

__all__ = ["RadioService", "TolvaCharacteristicUUID"]
