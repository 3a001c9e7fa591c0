create table voucher (id integer primary key, no text not null, amount numeric not null, updated_at timestamp);
create table voucher_log (voucher_id integer, amount numeric);

-- The function's body and the trigger's events change.
create function touch() returns trigger language plpgsql as $$
begin
    new.updated_at := clock_timestamp();
    return new;
end $$;
create trigger voucher_touch before insert or update on voucher for each row execute function touch();

create function log_amount() returns trigger language plpgsql as $$
begin
    insert into voucher_log values (new.id, new.amount);
    return new;
end $$;
create trigger voucher_audit after insert on voucher for each row execute function log_amount();
alter table voucher disable trigger voucher_audit;

-- New: a numbering trigger on a view and one on the table, with their functions.
create view voucher_list as select id, no, amount from voucher;
create function voucher_list_insert() returns trigger language plpgsql as $$
begin
    insert into voucher (id, no, amount) values (new.id, new.no, new.amount);
    return new;
end $$;
create trigger voucher_list_insert instead of insert on voucher_list
    for each row execute function voucher_list_insert();
create function number_voucher() returns trigger language plpgsql as $$
begin
    if new.no is null or new.no = '' then
        new.no := 'PT' || lpad(new.id::text, 3, '0');
    end if;
    return new;
end $$;
create trigger voucher_number before insert on voucher for each row execute function number_voucher();
